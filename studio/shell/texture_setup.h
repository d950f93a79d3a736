#pragma once
// The texture cook cache, the verified packages and the cooking workers, set
// up apart from the world's headers.

namespace quorin::editor {

void UseDefaultTextureCaches();
void StartCooking();

}  // namespace quorin::editor
