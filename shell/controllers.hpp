#pragma once
// The game controllers the player plugs in: SDL's controller subsystem started beside
// the window, each controller SDL announces opened at once and closed when it goes.
// What their buttons mean is gamepad's; this only owns the devices.
#include <SDL.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <vector>

namespace ntk::controllers {

// Starts SDL's game controller subsystem; false (with SDL's error set) when it cannot.
using StartSubsystem = std::function<bool()>;
bool start_sdl_controllers();

class Controllers {
  public:
    // Starts the subsystem through `start`. When it cannot start, one line on `notes`
    // says why and the game plays on with the keyboard alone. Controllers that are
    // already connected are announced by SDL's first events, and opened from them.
    explicit Controllers(std::ostream& notes, const StartSubsystem& start = start_sdl_controllers);
    ~Controllers();
    Controllers(const Controllers&) = delete;
    Controllers& operator=(const Controllers&) = delete;

    bool available() const { return started_; }

    // Opens each controller the events announce and closes each one they remove. A
    // joystick SDL has no controller mapping for is named on `notes` once and ignored.
    void notice(std::span<const SDL_Event> events);

    // The instance ids of the open controllers, in ascending order.
    std::vector<SDL_JoystickID> open_ids() const;

  private:
    struct Close {
        void operator()(SDL_GameController* controller) const {
            SDL_GameControllerClose(controller);
        }
    };
    void open(int device_index);
    void note_unmapped(int device_index);

    std::ostream& notes_;
    bool started_ = false;
    std::map<SDL_JoystickID, std::unique_ptr<SDL_GameController, Close>> open_;
};

}  // namespace ntk::controllers
