#pragma once

#include <QString>

struct ProcessHolder;

// Another process as the report names it: "PID 812 (minicom)", or "PID 812" when its program
// name cannot be read.
QString holderText(const ProcessHolder &holder);
