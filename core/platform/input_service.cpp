/*
 * Maps action names to lists of device bindings and turns what the device reports into a held
 * level, a signed value and press and release edges for each action. Update reads the device once
 * for all bound actions and stores the results; State only looks them up, so its answers are as
 * old as the last Update. Edges come from comparing with the previous Update, so a second call in
 * the same frame would wipe them. Save and Load carry the bindings as text, one line per binding,
 * and leave the stored states out of it.
 */
#include "core/platform/input_service.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quorin::core {

namespace {

// A word's position is the numeric value of its Source, used in both directions by ParseSource and
// InputSourceWord, so the order here must follow the enum.
constexpr std::string_view kSourceWords[] = {"tecla", "mouse", "botao", "eixo"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// An action name that would not come back as the same single word.
bool Unwritable(std::string_view name) {
    if (name.empty()) return true;
    for (char c : name) {
        // A name such as "move left" would split in two and push every later field one place
        // along.
        if (IsBlank(c) || c == '\n') return true;
    }
    return false;
}

// Splits a line into blank-separated words; at most `limit` are taken.
std::size_t SplitWords(std::string_view line, std::string_view* words, std::size_t limit) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (count < limit) {
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        if (pos == line.size()) break;
        const std::size_t start = pos;
        while (pos < line.size() && !IsBlank(line[pos])) ++pos;
        words[count++] = line.substr(start, pos - start);
    }
    return count;
}

// The whole word must be the number; one leading '+' is allowed, as the
// stream readers of hand-edited files accept it.
template <typename T>
bool ParseWhole(std::string_view word, T& out) {
    // from_chars takes no leading '+', so it is removed here. "+-5" is refused, since without its
    // '+' it would read as -5.
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
        if (!word.empty() && word.front() == '-') return false;
    }
    if (word.empty()) return false;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, out);
    // Stopping early counts as failure, so "12x" is refused, as is a number too large for T.
    return error == std::errc() && stop == end;
}

bool ParseSource(std::string_view word, InputBinding::Source& out) {
    for (std::size_t i = 0; i < std::size(kSourceWords); ++i) {
        if (word == kSourceWords[i]) {
            out = static_cast<InputBinding::Source>(i);
            return true;
        }
    }
    return false;
}

bool ParseLine(std::string_view line, std::string& action, InputBinding& binding) {
    std::string_view words[5];
    // Fields are action, source, code, gamepad and scale, as in "jump tecla 32 0 1". Words after
    // the fifth are ignored.
    if (SplitWords(line, words, 5) < 5) return false;
    InputBinding parsed;
    if (!ParseSource(words[1], parsed.source)) return false;
    if (!ParseWhole(words[2], parsed.code) || !ParseWhole(words[3], parsed.gamepad)) return false;
    if (!ParseWhole(words[4], parsed.scale) || !std::isfinite(parsed.scale)) return false;
    // The outputs are written only after every field has parsed, so a refused line leaves them as
    // they were.
    action.assign(words[0]);
    binding = parsed;
    return true;
}

void AppendScale(std::string& out, float scale) {
    // Six significant digits, as printf's %g writes them.
    char buffer[32];
    // A scale of 0.12345678 is written as 0.123457, so a reloaded value can differ slightly from
    // the one in memory. The output does not depend on the locale.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(scale),
                                      std::chars_format::general, 6);
    out.append(buffer, result.ptr);
}

void AppendInteger(std::string& out, std::int32_t value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

std::string_view InputSourceWord(InputBinding::Source source) {
    const auto index = static_cast<std::size_t>(source);
    // A value outside the enum gives an empty word, which Save takes as a sign to skip the
    // binding.
    return index < std::size(kSourceWords) ? kSourceWords[index] : std::string_view();
}

void InputService::Bind(std::string_view action, const InputBinding& binding) {
    auto found = bindings_.find(action);
    if (found == bindings_.end())
        found = bindings_.emplace(std::string(action), std::vector<InputBinding>()).first;
    // The order of binding matters: it gives the index Rebind takes and decides ties in Update.
    found->second.push_back(binding);
}

bool InputService::Rebind(std::string_view action, std::uint64_t index,
                          const InputBinding& binding) {
    const auto found = bindings_.find(action);
    if (found == bindings_.end() || index >= found->second.size()) return false;
    // The stored state stays, so if the new binding is held at the next Update, an action already
    // down continues without a new press.
    found->second[static_cast<std::size_t>(index)] = binding;
    return true;
}

void InputService::Unbind(std::string_view action) {
    if (const auto found = bindings_.find(action); found != bindings_.end()) bindings_.erase(found);
    // The state goes too, so unbinding a held action reports no release.
    if (const auto found = states_.find(action); found != states_.end()) states_.erase(found);
}

const std::vector<InputBinding>& InputService::Bindings(std::string_view action) const {
    // Unbound names share this one empty list, which lets the function return a reference. A bound
    // action's reference is to the stored list itself and ends with Unbind.
    static const std::vector<InputBinding> none;
    const auto found = bindings_.find(action);
    return found == bindings_.end() ? none : found->second;
}

ActionState InputService::State(std::string_view action) const {
    const auto found = states_.find(action);
    return found == states_.end() ? ActionState{} : found->second;
}

void InputService::Update(const platform::InputDevice& device) {
    for (const auto& [action, list] : bindings_) {
        float value = 0.0f;
        // Bindings compete rather than add up: the candidate of largest magnitude wins with its
        // sign. Held keys scaled 0.5 and -1 give -1, not -0.5.
        for (const InputBinding& binding : list) {
            float candidate = 0.0f;
            switch (binding.source) {
                case InputBinding::Source::Key:
                    if (!device.KeyDown(binding.code)) continue;
                    candidate = binding.scale;
                    break;
                case InputBinding::Source::MouseButton:
                    if (!device.MouseButtonDown(binding.code)) continue;
                    candidate = binding.scale;
                    break;
                case InputBinding::Source::GamepadButton:
                    if (!device.GamepadButtonDown(binding.gamepad, binding.code)) continue;
                    candidate = binding.scale;
                    break;
                // With scale -1, an axis at -0.8 gives 0.8 and may count, while 0.8 gives -0.8 and
                // is skipped. The dead zone applies after scaling, so a scale of 2 halves the
                // travel needed to pass it.
                case InputBinding::Source::GamepadAxis:
                    candidate =
                        device.GamepadAxisValue(binding.gamepad, binding.code) * binding.scale;
                    // One half of the axis per binding: the one the scale points at.
                    if (!(candidate > 0.0f) || !(std::fabs(candidate) > deadZone)) continue;
                    break;
                default:
                    continue;
            }
            // Strictly greater: the earlier binding keeps a tie, and NaN never wins.
            if (std::fabs(candidate) > std::fabs(value)) value = candidate;
        }
        // A negative value also counts as down; a held key whose scale is 0 does not.
        const bool down = std::fabs(value) > 0.0f;
        auto found = states_.find(action);
        if (found == states_.end()) found = states_.emplace(action, ActionState{}).first;
        ActionState& state = found->second;
        // Read before it is overwritten, as both edges need the old level. An action held for
        // three updates is pressed only in the first, and released in the first update after it is
        // let go.
        const bool previous = state.down;
        state.down = down;
        state.pressed = down && !previous;
        state.released = previous && !down;
        state.value = value;
    }
}

std::string InputService::Save() const {
    std::string out;
    for (const auto& [action, list] : bindings_) {
        if (Unwritable(action)) continue;
        for (const InputBinding& binding : list) {
            const std::string_view word = InputSourceWord(binding.source);
            // Neither an unknown source nor a scale that is not finite would read
            // back, and one such line would make the whole text unreadable.
            if (word.empty() || !std::isfinite(binding.scale)) continue;
            out += action;
            out += ' ';
            out += word;
            out += ' ';
            AppendInteger(out, binding.code);
            out += ' ';
            AppendInteger(out, binding.gamepad);
            out += ' ';
            AppendScale(out, binding.scale);
            out += '\n';
        }
    }
    return out;
}

bool InputService::Load(std::string_view text) {
    // Lines gather here first, so a bad line anywhere returns false with the service unchanged.
    std::map<std::string, std::vector<InputBinding>, std::less<>> collected;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only a truly empty line is skipped; one holding just spaces goes to ParseLine and fails
        // the whole load.
        if (line.empty()) continue;
        std::string action;
        InputBinding binding;
        if (!ParseLine(line, action, binding)) return false;
        collected[action].push_back(binding);
    }
    for (auto& [action, list] : collected) {
        // The loaded list replaces all of the action's bindings, while actions the text does not
        // mention keep theirs. Dropping the state means a control still held reads as a new press
        // at the next Update.
        bindings_[action] = std::move(list);
        if (const auto found = states_.find(action); found != states_.end()) states_.erase(found);
    }
    return true;
}

}  // namespace quorin::core
