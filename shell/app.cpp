#include "shell/app.hpp"
