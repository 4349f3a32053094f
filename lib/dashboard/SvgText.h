// What the dashboard's pages and charts write: text from the store escaped
// for HTML and SVG alike (htmlText, as the reports escape it: a serial full
// of markup shows as the characters it is; the pages quote every attribute
// with double quotes, which it escapes), and numbers for SVG coordinates.
#pragma once

#include <QString>

#include "PagedPdf.h"

// C locale, two decimals.
QString svgNumber(double value);
