#pragma once
// In the ui layer but in none of its rooms: it would hand the frame to the look and feel unseen.
#include "ui/frame/Frame.h"
