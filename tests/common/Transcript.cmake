# What the transcript runners of the hosts (tests/tools/uvhost, tests/tools/rdihost) share;
# included by them.

# Writes the script the host runs to `out`: the PROLOGUE's text (the program's load script), when
# there is one, before the SCRIPT's.
function(ts_write_host_script out)
  file(READ "${SCRIPT}" body)
  set(text "")
  if(PROLOGUE)
    file(READ "${PROLOGUE}" text)
  endif()
  file(WRITE "${out}" "${text}${body}")
endfunction()

# With a PROLOGUE the transcript in `var` is compared from the line "> # test" on; a transcript
# without that line fails the test (with the host's error stream, `errors`).
function(ts_transcript_from_test var errors)
  if(PROLOGUE)
    string(FIND "${${var}}" "> # test\n" at)
    if(at LESS 0)
      message(FATAL_ERROR "transcript has no '> # test' line:\n${${var}}${errors}")
    endif()
    string(SUBSTRING "${${var}}" ${at} -1 cut)
    set(${var} "${cut}" PARENT_SCOPE)
  endif()
endfunction()
