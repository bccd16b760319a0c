#include "processor/Processor.h"
#include "params/Parameter.h"
#include <vector>
