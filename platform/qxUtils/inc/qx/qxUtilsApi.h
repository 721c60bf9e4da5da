// What the utility library exports: the classes and functions of its public headers.
#pragma once

#define QXUTILS_API __attribute__((visibility("default")))
