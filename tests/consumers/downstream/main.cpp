// main.cpp - a program of a project downstream of the parent.
#include "selection.h"

int main() { return first_tags(3) == first_tags(3) && first_tags(3).count() == 3 ? 0 : 1; }
