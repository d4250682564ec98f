#include "common/background_task.h"
