#pragma once
#include "low/Low.hpp"
