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

void Controllers::open(int device_index) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    // SDL announces a controller present at the start both on its own and as the joystick
    // it is: the second announcement finds it open.
    if (id < 0 || open_.contains(id)) {
        return;
    }
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (controller == nullptr) {
        notes_ << "warning: the game controller " << ntk::quoted(device_name(device_index))
               << " cannot be opened (SDL: " << SDL_GetError() << "); it is ignored." << std::endl;
        return;
    }
    open_.emplace(id, controller);
}

void Controllers::note_unmapped(int device_index) {
    if (SDL_IsGameController(device_index)) {
        return;
    }
    notes_ << "note: the joystick " << ntk::quoted(device_name(device_index))
           << " is not a game controller SDL knows, so it is ignored; SDL_GAMECONTROLLERCONFIG "
              "can give it a mapping."
           << std::endl;
}

void Controllers::notice(std::span<const SDL_Event> events) {
    if (!started_) {
        return;
    }
    for (const SDL_Event& event : events) {
        if (event.type == SDL_CONTROLLERDEVICEADDED) {
            open(event.cdevice.which);
        } else if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
            open_.erase(event.cdevice.which);
        } else if (event.type == SDL_JOYDEVICEADDED) {
            note_unmapped(event.jdevice.which);
        }
    }
}

std::vector<SDL_JoystickID> Controllers::open_ids() const {
    std::vector<SDL_JoystickID> ids;
    for (const auto& [id, controller] : open_) {
        ids.push_back(id);
    }
    return ids;
}

}  // namespace ntk::controllers
