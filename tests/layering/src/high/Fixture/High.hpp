#pragma once
// The library above may include the one below.
#include "Fixture/Low.hpp"
