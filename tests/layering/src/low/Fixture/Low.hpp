#pragma once
// A low library's header that includes a header of the library above it.
#include "Fixture/High.hpp"
#include "Fixture/Low.tpp"
