#pragma once

#include <QString>

// The numbered interface texts. Gives the empty text for a number the table lacks; never fails.
QString LoadStr(int number);
