// A header of the bottom layer that reaches up: the layer check must fail on it.
#include "reading/above.h"
