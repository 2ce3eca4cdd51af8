/*
 * Turns the player's options into JSON text and back, and keeps them in a file beside the
 * settings. Reading is all or nothing: an absent key takes its default, but the first bad value
 * raises Damage, which from_text() turns into a problem text for load() to report before it gives
 * the defaults. load() remembers the text it accepted, and save() passes it to to_text(), so that
 * keys unknown to this code are written back. Loading therefore has to come before the first save
 * if those keys are to survive.
 */
#include "audio/options_store.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <iostream>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "audio/safe_file.hpp"
#include "rules/errors.hpp"

namespace ntk::options_store {
namespace fs = std::filesystem;
namespace {

// Keeps its keys in the order they were written.
using Json = nlohmann::ordered_json;

constexpr const char* SCHEMA_KEY = "schema";
constexpr const char* DAS_KEY = "das_ms";
constexpr const char* ARR_KEY = "arr_ms";
constexpr const char* SOFT_DROP_KEY = "soft_drop_factor";
constexpr const char* MODE_KEY = "mode";
constexpr const char* SOUNDS_KEY = "sounds_enabled";
constexpr const char* SOUND_VOLUME_KEY = "sound_volume";
constexpr const char* FOCUS_KEY = "pause_on_focus_loss";
constexpr const char* CONTROLS_KEY = "controls";
constexpr const char* KEYS_KEY = "keys";
constexpr const char* PAD_KEY = "pad";

// Why a text is not an options file of this version; caught inside from_text only.
class Damage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Completes a message begun with the key: for the auto-shift it reads "das_ms must be a whole
// number from 50 to 400".
std::string range_text(const options::Range& range) {
    return "a whole number from " + std::to_string(range.min) + " to " + std::to_string(range.max);
}

// A whole number written without fraction or exponent (nlohmann keeps those, and only
// those, as integers); never a boolean.
std::optional<std::int64_t> whole(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // Capped before the cast, which would turn a larger number negative: 18446744073709551615
        // would become -1, but gives 9223372036854775807 instead and fails the callers' range
        // checks as too large.
        return static_cast<std::int64_t>(std::min(number, largest));
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

// An absent key is no error, so a file that lacks an option still loads. A present but wrong value
// is never clamped: it refuses the file.
int read_in_range(const Json& document, const char* key, const options::Range& range) {
    const auto found = document.find(key);
    if (found == document.end()) {
        return range.fallback;
    }
    const std::optional<std::int64_t> number = whole(*found);
    // Compared as 64-bit numbers, so the cast to int below only sees values already within the
    // range's int limits.
    if (!number || *number < range.min || *number > range.max) {
        throw Damage(std::string(key) + " must be " + range_text(range));
    }
    return static_cast<int>(*number);
}

int read_soft_drop_factor(const Json& document) {
    const auto found = document.find(SOFT_DROP_KEY);
    if (found == document.end()) {
        return options::SOFT_DROP_FACTOR.fallback;
    }
    const std::optional<std::int64_t> number = whole(*found);
    // The order matters: the first test guards the reads of the number, and the bounds guard the
    // cast, since 4294967296 would become 0 as an int and pass for instant. Factors between the
    // card's steps, such as 25, are accepted.
    const bool valid = number && *number >= 0 && *number <= options::SOFT_DROP_FACTOR.max &&
                       options::is_soft_drop_factor(static_cast<int>(*number));
    if (!valid) {
        throw Damage(std::string(SOFT_DROP_KEY) + " must be 0 (instant) or " +
                     range_text(options::SOFT_DROP_FACTOR));
    }
    return static_cast<int>(*number);
}

// Only JSON's own true and false count; 0, 1 or "true" in quotes is refused.
bool read_flag(const Json& document, const char* key, bool fallback) {
    const auto found = document.find(key);
    if (found == document.end()) {
        return fallback;
    }
    if (!found->is_boolean()) {
        throw Damage(std::string(key) + " must be true or false");
    }
    return found->get<bool>();
}

options::Mode read_mode(const Json& document) {
    const auto found = document.find(MODE_KEY);
    if (found == document.end()) {
        return options::Options{}.mode;
    }
    // The type is tested first because get() throws the library's own exception on a value that is
    // not a string, and from_text() catches only Damage.
    const std::optional<options::Mode> mode =
        found->is_string() ? options::mode_named(found->get<std::string>()) : std::nullopt;
    if (!mode) {
        throw Damage(std::string(MODE_KEY) + " must be MARATHON, SPRINT or ULTRA");
    }
    return *mode;
}

// Absent, another schema, or not a number: an absent one is this version's.
void check_schema(const Json& document) {
    const auto found = document.find(SCHEMA_KEY);
    if (found == document.end()) {
        return;
    }
    const std::optional<std::int64_t> schema = whole(*found);
    // An empty optional differs from any number, so a schema that is text, null or a fraction is
    // refused here as well.
    if (schema != SCHEMA) {
        throw Damage("schema " + found->dump() + " is not " + std::to_string(SCHEMA));
    }
}

// The names of one list of a control ("keys" or "pad"), each read by `named`; the
// default's list when it is absent.
template <class T, class Named>
std::vector<T> read_names(const Json& entry, const char* list_key, player_bindings::Control control,
                          const std::vector<T>& fallback, Named named) {
    const auto found = entry.find(list_key);
    // Only an absent list takes the default. An empty one is read as it stands, which is how a
    // control with no pad inputs stays that way after a restart.
    if (found == entry.end()) {
        return fallback;
    }
    // The path to the list, such as "controls.", the control's name, then ".keys", so a message
    // says which entry to mend.
    const std::string where =
        std::string(CONTROLS_KEY) + "." + std::string(player_bindings::name(control)) + "." + list_key;
    if (!found->is_array()) {
        throw Damage(where + " must be a list of names");
    }
    std::vector<T> list;
    for (const Json& item : *found) {
        const auto value =
            item.is_string() ? named(item.get<std::string>()) : std::optional<T>{};
        if (!value) {
            throw Damage(where + " holds " + item.dump() + ", which names no input");
        }
        // Compares the inputs the names stand for, not their spelling, so two names read as the
        // same input count as a repeat.
        if (std::find(list.begin(), list.end(), *value) != list.end()) {
            throw Damage(where + " names " + item.dump() + " twice");
        }
        list.push_back(*value);
    }
    return list;
}

player_bindings::Choices read_controls(const Json& document) {
    // Starting from the defaults lets the file name just some controls, or one list of a control;
    // whatever it leaves out keeps its default inputs.
    player_bindings::Choices choices = player_bindings::default_choices();
    const auto found = document.find(CONTROLS_KEY);
    if (found == document.end()) {
        return choices;
    }
    if (!found->is_object()) {
        throw Damage(std::string(CONTROLS_KEY) + " must be an object");
    }
    for (const auto& [key, entry] : found->items()) {
        const std::optional<Control> control = player_bindings::control_named(key);
        if (!control) {
            continue;  // a newer version's control: kept on save, read by that version
        }
        if (!entry.is_object()) {
            throw Damage(std::string(CONTROLS_KEY) + "." + key + " must be an object");
        }
        player_bindings::Inputs& inputs = choices[player_bindings::index_of(*control)];
        // The current list serves as the fallback and is also the target; this works because
        // read_names() returns a new list before the assignment replaces the old one.
        inputs.keys = read_names<SDL_Keycode>(entry, KEYS_KEY, *control, inputs.keys,
                                              player_bindings::key_named);
        inputs.pad = read_names<bindings::Input>(entry, PAD_KEY, *control, inputs.pad,
                                                 player_bindings::pad_named);
    }
    try {
        // Called only for its refusal, and only after every entry is read, because the file's
        // lists and the defaults that fill its gaps have to work as one set. The exception is
        // turned into Damage so that it counts as a bad file instead of escaping from_text().
        static_cast<void>(player_bindings::bindings_for(choices));
    } catch (const std::logic_error& refused) {
        throw Damage(refused.what());
    }
    return choices;
}

Options read_options(const Json& document) {
    // Checked first, so that a file of another schema is refused for that reason and not for some
    // value whose meaning may differ there.
    check_schema(document);
    Options options;
    options.handling.das_ms = read_in_range(document, DAS_KEY, options::DAS_MS);
    options.handling.arr_ms = read_in_range(document, ARR_KEY, options::ARR_MS);
    options.handling.soft_drop_factor = read_soft_drop_factor(document);
    options.mode = read_mode(document);
    options.sounds.enabled = read_flag(document, SOUNDS_KEY, sound_settings::DEFAULT_ENABLED);
    options.sounds.volume = read_in_range(document, SOUND_VOLUME_KEY, options::SOUND_VOLUME);
    options.pause_on_focus_loss =
        read_flag(document, FOCUS_KEY, options::DEFAULT_PAUSE_ON_FOCUS_LOSS);
    options.controls = read_controls(document);
    return options;
}

// Writes both lists for every control, even an empty one, since read_names() would take a missing
// list as a wish for the default.
Json controls_mapping(const player_bindings::Choices& choices) {
    Json controls = Json::object();
    for (const Control control : player_bindings::CONTROLS) {
        const player_bindings::Inputs& inputs = choices[player_bindings::index_of(control)];
        // An explicit array, because a Json without a value is null; with no keys pushed it would
        // be written as null, which read_names() refuses.
        Json keys = Json::array();
        for (const SDL_Keycode key : inputs.keys) {
            keys.push_back(player_bindings::key_name(key));
        }
        Json pad = Json::array();
        for (const bindings::Input& input : inputs.pad) {
            pad.push_back(player_bindings::pad_name(input));
        }
        controls[std::string(player_bindings::name(control))] = {{KEYS_KEY, std::move(keys)},
                                                                 {PAD_KEY, std::move(pad)}};
    }
    return controls;
}

// What `to` lacks of `from`, appended in `from`'s order.
void keep_unknown(Json& to, const Json& from) {
    for (const auto& [key, value] : from.items()) {
        if (!to.contains(key)) {
            to[key] = value;
        }
    }
}

void report_refused_load(const fs::path& file, const std::string& reason) {
    std::cerr << "nuv-telro-kamder: ignoring the options in " << file.string() << " (" << reason
              << "); the defaults apply" << '\n';
}

void report_failed_save(const fs::path& file, const std::error_code& error) {
    std::cerr << "nuv-telro-kamder: could not save the options to " << file.string() << ": "
              << error.message() << '\n';
}

}  // namespace

Parsed from_text(std::string_view text) {
    // The last argument turns the parser's exceptions off; bad text comes back as a discarded
    // value, tested next.
    const Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        return {std::nullopt, "not JSON"};
    }
    if (!document.is_object()) {
        return {std::nullopt, "not a JSON object"};
    }
    try {
        return {read_options(document), {}};
    } catch (const Damage& damage) {
        return {std::nullopt, damage.what()};
    }
}

// `kept` is the text of an earlier file, or empty for none. Its unknown keys follow the known
// ones, so a file with an extra "x" at the top gets "x" back after "controls".
std::string to_text(const Options& options, std::string_view kept) {
    Json document = Json::object();
    document[SCHEMA_KEY] = SCHEMA;
    document[DAS_KEY] = options.handling.das_ms;
    document[ARR_KEY] = options.handling.arr_ms;
    document[SOFT_DROP_KEY] = options.handling.soft_drop_factor;
    document[MODE_KEY] = std::string(options::name(options.mode));
    document[SOUNDS_KEY] = options.sounds.enabled;
    document[SOUND_VOLUME_KEY] = options.sounds.volume;
    document[FOCUS_KEY] = options.pause_on_focus_loss;
    document[CONTROLS_KEY] = controls_mapping(options.controls);
    // Empty or unreadable text gives a value that is no object, so nothing is carried over and the
    // options are still written.
    const Json old = kept.empty() ? Json() : Json::parse(kept, nullptr, false);
    if (old.is_object()) {
        const auto old_controls = old.find(CONTROLS_KEY);
        if (old_controls != old.end() && old_controls->is_object()) {
            // The controls need their own merge: `document` already has that key, so the merge of
            // the whole file below would pass over any unknown control inside it.
            keep_unknown(document[CONTROLS_KEY], *old_controls);
        }
        keep_unknown(document, old);
    }
    // A key name is UTF-8 from SDL; should one ever not be, it is written with the
    // replacement character rather than ending the save.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The options follow the settings: in memory if those are, otherwise in the same folder under
// their own file name.
OptionsStore OptionsStore::beside(const SettingsStore& settings) {
    if (settings.is_in_memory()) {
        return in_memory();
    }
    return OptionsStore(settings.path().parent_path() / FILE_NAME);
}

Options OptionsStore::load() {
    // Cleared first and set again only once the text is accepted, so after a refused load the next
    // save carries nothing over from that text.
    loaded_text_.clear();
    if (path_.empty()) {
        return Options{};
    }
    const safe_file::Reading reading = safe_file::read(path_);
    if (reading.refusal) {
        report_refused_load(path_, *reading.refusal);
    }
    // A read with no text and no refusal gives the defaults without a report.
    if (!reading.text) {
        return Options{};
    }
    Parsed parsed = from_text(*reading.text);
    if (!parsed.options) {
        report_refused_load(path_, parsed.problem);
        return Options{};
    }
    loaded_text_ = *reading.text;
    return std::move(*parsed.options);
}

// False means only that a write failed, which is reported here. A store that may not write, or has
// no path, returns true without writing.
bool OptionsStore::save(const Options& options) {
    if (!writable_ || path_.empty()) {
        return true;
    }
    std::string text = to_text(options, loaded_text_);
    // An error code tests as true when it holds an error, so this branch is the failure.
    if (const std::error_code error = safe_file::write(path_, text)) {
        report_failed_save(path_, error);
        return false;
    }
    // Updated only after the write succeeds, so the next save merges with what the file now holds;
    // after a failure the earlier text and its unknown keys remain for another try.
    loaded_text_ = std::move(text);
    return true;
}

}  // namespace ntk::options_store
