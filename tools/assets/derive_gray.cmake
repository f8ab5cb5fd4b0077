# Makes the grey twin of a candy picture (cmake -DIN=a.svg -DOUT=aGray.svg -P derive_gray.cmake).
# Stains multiply this over their base, so the shapes are kept light: luminance lifted towards white.
file(READ "${IN}" svg)
set(filter "<filter id=\"toGray\" x=\"-4096\" y=\"-4096\" width=\"16384\" height=\"16384\" filterUnits=\"userSpaceOnUse\" color-interpolation-filters=\"sRGB\"><feColorMatrix type=\"matrix\" values=\"0.13 0.42 0.05 0 0.42  0.13 0.42 0.05 0 0.42  0.13 0.42 0.05 0 0.42  0 0 0 1 0\"/></filter>")
string(FIND "${svg}" "</defs>" at)
if(at LESS 0)
  message(FATAL_ERROR "${IN} has no <defs> to take the grey filter")
endif()
string(REPLACE "</defs>" "  ${filter}\n</defs>\n<g filter=\"url(#toGray)\">" svg "${svg}")
string(REPLACE "</svg>" "</g>\n</svg>" svg "${svg}")
file(WRITE "${OUT}" "${svg}")
