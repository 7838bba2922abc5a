/*
 * Splits a sort or filter expression into its words, with ".", "," and ";" separating words as
 * blanks do.
 */
#include "list/expression_words.h"

namespace morva {

std::vector<IString> expressionWords(IString expression) {
  expression.replaceAll('.', ' ');
  expression.replaceAll(',', ' ');
  expression.replaceAll(';', ' ');
  std::vector<IString> words;
  // Word positions run from 1 through wordCount inclusive.
  for (std::size_t i = 1, n = expression.wordCount(); i <= n; ++i) {
    words.push_back(expression.wordAt(i));
  }
  return words;
}

}  // namespace morva
