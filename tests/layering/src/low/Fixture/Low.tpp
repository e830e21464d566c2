#pragma once
// Includes of its own library and of none are not reported.
#include <vector>
#include "Fixture/Missing.hpp"
