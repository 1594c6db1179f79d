#include "gdrive/gdrive.h"
