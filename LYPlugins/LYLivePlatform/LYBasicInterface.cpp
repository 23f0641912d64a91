#include "LYBasicInterface.h"
