#pragma once
// The step's working memory. The world owns it from its first step on, so list
// capacities survive from step to step and a steady scene allocates nothing.

namespace quorin::core::physics {

struct StepScratch {};

}  // namespace quorin::core::physics
