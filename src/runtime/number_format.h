// How amounts are shown: thousands separators and kopecks. Loading the options sets it; the
// number-format directives of a form switch it for the form and put it back afterwards.
#pragma once

namespace kvl {

struct NumberFormat {
    bool thousandsSeparators = true;
    bool showKopecks = false;
};

extern NumberFormat numberFormat;

void resetNumberFormat();

// Keeps the format in force when it is made and puts it back when it ends, so whatever a run
// switches in between does not outlive the run.
class NumberFormatScope {
  public:
    NumberFormatScope() : saved_(numberFormat) {}
    ~NumberFormatScope() { numberFormat = saved_; }
    NumberFormatScope(const NumberFormatScope&) = delete;
    NumberFormatScope& operator=(const NumberFormatScope&) = delete;

  private:
    NumberFormat saved_;
};

}  // namespace kvl
