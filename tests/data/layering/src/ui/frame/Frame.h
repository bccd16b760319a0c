#pragma once
// The frame may use its help room.
#include "ui/frame/help/Tip.h"
