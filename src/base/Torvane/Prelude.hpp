#pragma once
// The foundation in one include: documents, derived text forms, logging,
// the fresh-value supply, binary files, JSON, files and small utilities.
#include "Torvane/Prelude/Binary.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/IO.hpp"
#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Prelude/Misc.hpp"
#include "Torvane/Prelude/Prettyprinter.hpp"
#include "Torvane/Prelude/Rc.hpp"
#include "Torvane/Prelude/Show.hpp"
#include "Torvane/Prelude/Supply.hpp"
#include "Torvane/Prelude/Version.hpp"
