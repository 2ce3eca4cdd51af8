#include "shell/render_scale.hpp"
