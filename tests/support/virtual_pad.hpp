#pragma once
// A game controller made in the process through SDL's virtual joystick driver, so the
// controller path runs as it does for a real pad: SDL announces it, maps its buttons and
// sends its events, all without hardware. Needs the game controller subsystem up (see
// ControllerSubsystem).
#include <SDL.h>

#include <stdexcept>
#include <string>

namespace ntk::testing {

// Holds SDL's game controller subsystem up for a test's life.
class ControllerSubsystem {
  public:
    ControllerSubsystem() {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            throw std::runtime_error(std::string("no game controller subsystem: ") +
                                     SDL_GetError());
        }
    }
    ~ControllerSubsystem() {
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) {
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
    }
    ControllerSubsystem(const ControllerSubsystem&) = delete;
    ControllerSubsystem& operator=(const ControllerSubsystem&) = delete;
};

class VirtualPad {
  public:
    // A pad with every standard button and axis; `as_controller` false makes a joystick
    // SDL has no mapping for.
    explicit VirtualPad(const char* name = "Virtual test pad", bool as_controller = true) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = as_controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) {
            throw std::runtime_error(std::string("cannot attach a virtual pad: ") + SDL_GetError());
        }
        joystick_ = SDL_JoystickOpen(index);
        if (joystick_ == nullptr) {
            throw std::runtime_error(std::string("cannot open the virtual pad: ") + SDL_GetError());
        }
        id_ = SDL_JoystickInstanceID(joystick_);
    }
    ~VirtualPad() { detach(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    SDL_JoystickID id() const { return id_; }
    bool attached() const { return joystick_ != nullptr; }
    SDL_JoystickGUID guid() const { return SDL_JoystickGetGUID(joystick_); }

    // The virtual driver's buttons and axes are numbered as SDL's controller ones.
    void set(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED);
    }
    void set(SDL_GameControllerAxis axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(joystick_, axis, value);
    }

    // Unplugged: SDL releases what it held and announces the removal.
    void detach() {
        // After SDL_Quit there is nothing left to detach or close.
        if (joystick_ == nullptr || SDL_WasInit(SDL_INIT_JOYSTICK) == 0) {
            joystick_ = nullptr;
            return;
        }
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == id_) {
                SDL_JoystickDetachVirtual(index);
                break;
            }
        }
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
    }

  private:
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
};

}  // namespace ntk::testing
