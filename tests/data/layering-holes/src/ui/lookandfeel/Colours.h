#pragma once
// The lowest room of ui, through the roomless header.
#include "ui/Bridge.h"
