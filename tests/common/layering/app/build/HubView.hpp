#pragma once
#include "workspace/WorkspaceModel.hpp"
