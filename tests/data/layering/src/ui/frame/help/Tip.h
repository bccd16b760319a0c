#pragma once
// The help room reaches up into the frame around it.
#include "ui/frame/Frame.h"
