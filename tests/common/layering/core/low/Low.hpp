#pragma once
#include "high/High.hpp"
