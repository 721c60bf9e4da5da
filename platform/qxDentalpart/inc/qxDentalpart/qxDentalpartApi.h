// Export macro of the part model library.
#pragma once
#define QXDENTALPART_API __attribute__((visibility("default")))
