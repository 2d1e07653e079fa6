// Finding a model's hierarchy and its alternate section shapes by the model file's name: what saved
// games and placed models use to make a model again, from the hierarchy libraries of the loaded model
// files. Tests can add hierarchies of their own (level/hierarchy_lookup_test_seam.h).
#pragma once

#include "level/rif_library.h"
