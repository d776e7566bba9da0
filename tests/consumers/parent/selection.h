// selection.h - the parent project's module, whose interface hands out a list.
#pragma once

#include "tag_list/tag_list.h"

// The tags 1 to n, each once.
TAG_LIST first_tags(int n);
