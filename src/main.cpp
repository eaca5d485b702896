#include "app/run.hpp"

int main() { return holvanta::run(); }
