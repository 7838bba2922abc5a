// The words of a sort or filter expression: "." "," and ";" separate words as
// blanks do, so "S-,N" and "S,GT,1000" read as "S- N" and "S GT 1000".
#ifndef MORVA_LIST_EXPRESSION_WORDS_H_
#define MORVA_LIST_EXPRESSION_WORDS_H_

#include <vector>

#include "values/istring.h"

namespace morva {

std::vector<IString> expressionWords(IString expression);

}  // namespace morva

#endif  // MORVA_LIST_EXPRESSION_WORDS_H_
