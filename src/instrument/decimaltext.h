#ifndef DECIMALTEXT_H
#define DECIMALTEXT_H

// The quick conversion of the decimals instruments and our tables write ("-21.3456", "1500"):
// few enough digits that the text is an exact integer over an exact power of ten, so that their
// quotient, rounded once, is the nearest double to the text, as the general conversion gives it.
namespace decimalText {

// From p up to the first byte that is not part of the decimal; returns where it ends, or
// nullptr when the text up to there is not such a decimal (the general conversion then reads
// it).
const char *plain(const char *p, const char *end, double *value);

// The same for a whole text, which must hold nothing else.
bool whole(const char *text, int n, double *value);

} // namespace decimalText

#endif // DECIMALTEXT_H
