#pragma once
// The game controllers the player plugs in: SDL's controller subsystem started beside
// the window, each controller SDL announces opened at once and closed when it goes.
// What their buttons mean is gamepad's; this only owns the devices.
#include <SDL.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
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

    // Closes each controller the events remove and, when any device came or went,
    // opens every connected controller not yet open. Returns the events with the
    // removals of devices it had not opened taken out: SDL announces the removal of every
    // joystick as a controller's, and only a controller the game held may release keys
    // or pause it. A joystick SDL has no controller mapping for is named on `notes` once
    // and ignored, and so is a controller that cannot be opened.
    std::vector<SDL_Event> notice(std::span<const SDL_Event> events);

    // The instance ids of the open controllers, in ascending order.
    std::vector<SDL_JoystickID> open_ids() const;

  private:
    struct Close {
        void operator()(SDL_GameController* controller) const {
            SDL_GameControllerClose(controller);
        }
    };
    // Opens every connected controller not yet open, and names every joystick not yet
    // named that SDL has no mapping for. Looked up among the devices connected now, never
    // by the number an event carries: that number is stale once a device before it has
    // gone, and SDL may drop the announcement altogether.
    void take_connected_devices();
    void open(int device_index, SDL_JoystickID id);

    std::ostream& notes_;
    bool started_ = false;
    std::map<SDL_JoystickID, std::unique_ptr<SDL_GameController, Close>> open_;
    // Joysticks already named on `notes`, so that each is named once.
    std::set<SDL_JoystickID> unmapped_;
    std::set<SDL_JoystickID> unopenable_;
};

}  // namespace ntk::controllers
