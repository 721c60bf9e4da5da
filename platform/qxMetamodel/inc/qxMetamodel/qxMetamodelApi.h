// Export macro of the field reflection library.
#pragma once
#define QXMETAMODEL_API __attribute__((visibility("default")))
