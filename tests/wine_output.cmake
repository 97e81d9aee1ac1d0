# Wine's own lines on a program's stderr: debug channels ("0024:fixme:..."), "wine: ..." notes,
# and the advice it prints while it makes a new prefix without the 32-bit loader. They are not
# the program's, and the command-line checks drop them before they look at stderr.
#   without_wine_lines(<variable>) removes them (and the blank lines between them) in place.
function(without_wine_lines variable)
  set(text "${${variable}}")
  set(patterns
    "[0-9a-f]+:(fixme|err|warn|trace|info):[^\n]*"
    "wine: [^\n]*"
    "it looks like wine32 is missing[^\n]*"
    "multiarch needs to be enabled first[^\n]*"
    "execute \"dpkg --add-architecture i386[^\n]*"
    "apt-get install wine32:i386\"")
  foreach(pattern IN LISTS patterns)
    string(REGEX REPLACE "(^|\n)${pattern}" "\\1" text "${text}")
  endforeach()
  string(REGEX REPLACE "\n\n+" "\n" text "${text}")
  string(REGEX REPLACE "^\n+" "" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
