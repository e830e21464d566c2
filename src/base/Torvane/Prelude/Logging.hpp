#pragma once
// Logging: the interface and operations (Logging/Class.hpp), the backends
// (Logging/Backend.hpp) and the run helpers (Logging/Instance.hpp).
#include "Torvane/Prelude/Logging/Backend.hpp"
#include "Torvane/Prelude/Logging/Class.hpp"
#include "Torvane/Prelude/Logging/Instance.hpp"
