#pragma once
// The module name test moved to the design area, where new files and the
// hierarchy's Create Module use it too.
#include "design/ModuleName.hpp"
