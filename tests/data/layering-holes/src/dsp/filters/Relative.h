#pragma once
// Beside the including file, spelt both ways: allowed.
#include "Local.h"
#include "./Local.h"
// Up into the engine through the parent folder.
#include "../engine/Engine.h"
