#include "shell/controllers.hpp"

#include <string>

#include "rules/errors.hpp"

namespace ntk::controllers {

namespace {

std::string device_name(int device_index) {
    const char* name = SDL_GameControllerNameForIndex(device_index);
    if (name == nullptr) {
        name = SDL_JoystickNameForIndex(device_index);
    }
    return name != nullptr ? name : "unnamed";
}

}  // namespace

bool start_sdl_controllers() {
    return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

Controllers::Controllers(std::ostream& notes, const StartSubsystem& start) : notes_(notes) {
    started_ = start();
    if (!started_) {
        notes_ << "warning: game controllers are unavailable (SDL: " << SDL_GetError()
               << "); the keyboard still plays." << std::endl;
    }
}

Controllers::~Controllers() {
    open_.clear();
    if (started_) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
}

void Controllers::open(int device_index, SDL_JoystickID id) {
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (controller == nullptr) {
        unopenable_.insert(id);
        notes_ << "warning: the game controller " << ntk::quoted(device_name(device_index))
               << " cannot be opened (SDL: " << SDL_GetError() << "); it is ignored." << std::endl;
        return;
    }
    open_.emplace(id, controller);
}

void Controllers::take_connected_devices() {
    for (int device_index = 0; device_index < SDL_NumJoysticks(); ++device_index) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
        if (id < 0 || open_.contains(id) || unopenable_.contains(id)) {
            continue;
        }
        // A joystick named as unmapped is opened once a mapping for it is added.
        if (SDL_IsGameController(device_index)) {
            open(device_index, id);
        } else if (unmapped_.insert(id).second) {
            notes_ << "note: the joystick " << ntk::quoted(device_name(device_index))
                   << " is not a game controller SDL knows, so it is ignored; "
                      "SDL_GAMECONTROLLERCONFIG can give it a mapping."
                   << std::endl;
        }
    }
}

namespace {

bool is_device_event(Uint32 type) {
    return type == SDL_CONTROLLERDEVICEADDED || type == SDL_CONTROLLERDEVICEREMOVED ||
           type == SDL_JOYDEVICEADDED || type == SDL_JOYDEVICEREMOVED;
}

}  // namespace

std::vector<SDL_Event> Controllers::notice(std::span<const SDL_Event> events) {
    std::vector<SDL_Event> kept;
    kept.reserve(events.size());
    bool devices_changed = false;
    for (const SDL_Event& event : events) {
        devices_changed = devices_changed || is_device_event(event.type);
        if (event.type == SDL_CONTROLLERDEVICEREMOVED && open_.erase(event.cdevice.which) == 0) {
            continue;  // not one the game held: nothing to release, nothing to pause for
        }
        kept.push_back(event);
    }
    // After the removals: SDL rewrites the device numbers of the announcements still in
    // its queue when a device goes, and may drop an announcement outright, so a device
    // plugged in as another is pulled out is found only by looking.
    if (started_ && devices_changed) {
        take_connected_devices();
    }
    return kept;
}

std::vector<SDL_JoystickID> Controllers::open_ids() const {
    std::vector<SDL_JoystickID> ids;
    for (const auto& [id, controller] : open_) {
        ids.push_back(id);
    }
    return ids;
}

}  // namespace ntk::controllers
