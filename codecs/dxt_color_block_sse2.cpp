// SSE2 form of the DXT1 encoder: four blocks at a time.
#include "codecs/dxt_blocks.h"

PackDxt1BlocksFn FindPackDxt1BlocksSse2() { return nullptr; }
