// What the script engine exports: the classes and functions of its public header.
#pragma once

#define QXSCRIPT_API __attribute__((visibility("default")))
