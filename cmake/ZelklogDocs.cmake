# cmake -DZELKLOG=<built zelklog> -DOUT_DIR=<folder> -DVERSION=<x.y.z> -P ZelklogDocs.cmake
# Writes zelklog.1 (help2man, with one section per command) and the bash
# completion script zelklog, both from what the built tool's --help says, so
# that a new command or option reaches them without anyone editing them.
foreach(var ZELKLOG OUT_DIR VERSION)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(help_of out)
  execute_process(COMMAND ${ZELKLOG} ${ARGN} --help
    OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zelklog ${ARGN} --help failed (${rc})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The commands: the names listed under "Subcommands:" of the top --help.
function(commands_of help out)
  string(REGEX MATCH "\nSubcommands:\n(  [^\n]*\n)+" block "${help}")
  string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "${block}")
  list(TRANSFORM names REPLACE "^\n  " "")
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The options under "Options:" of one --help: "-h,--help", "--log PATH",
# "-n,--lines N" give -h --help --log -n --lines.
function(options_of help out)
  string(REGEX MATCH "\nOptions:\n(  [^\n]*\n)+" block "${help}")
  string(REGEX MATCHALL "\n  (-[A-Za-z0-9],)?--?[A-Za-z0-9][A-Za-z0-9-]*" lines "${block}")
  set(options)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\n  " "" line "${line}")
    string(REPLACE "," ";" parts "${line}")
    list(APPEND options ${parts})
  endforeach()
  list(REMOVE_DUPLICATES options)
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# Text that roff shows as it stands: backslashes, leading dots and quotes,
# and hyphens (which roff would take for typographic dashes).
function(roff_text text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(top)
commands_of("${top}" commands)
if(NOT commands)
  message(FATAL_ERROR "zelklog --help lists no commands")
endif()

file(MAKE_DIRECTORY ${OUT_DIR})

# The man page: help2man for the top --help, then each command's --help.
set(include "[COMMANDS]\nEach command has options of its own; \\fBzelklog\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR prints them.\n")
foreach(command IN LISTS commands)
  help_of(help ${command})
  roff_text("${help}" help)
  string(APPEND include ".SS \"zelklog ${command}\"\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUT_DIR}/zelklog.h2m "${include}")
execute_process(COMMAND help2man --no-info --section=1
    --name "write to and read the product family's logs"
    --version-string ${VERSION}
    --include ${OUT_DIR}/zelklog.h2m
    --output ${OUT_DIR}/zelklog.1
    ${ZELKLOG}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed (${rc})")
endif()
# Installed compressed, as man pages are on Debian; -n keeps the build's
# time out of the bytes.
execute_process(COMMAND gzip -9 -n -f -k ${OUT_DIR}/zelklog.1 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip of zelklog.1 failed (${rc})")
endif()

# The options that take a value, with what their value is: "-n,--lines N"
# gives "-n|--lines=N", "--kind KIND:{error,debug,perf}" gives
# "--kind=KIND:{error,debug,perf}". A value follows its option after one
# blank (and may be followed by REQUIRED); the description begins after two
# or more.
function(valued_options_of help out)
  string(REGEX MATCH "\nOptions:\n(  [^\n]*\n)+" block "${help}")
  string(REGEX MATCHALL "\n  (-[A-Za-z0-9],)?--?[A-Za-z0-9][A-Za-z0-9-]* [^ \n]+" lines "${block}")
  set(valued)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\n  ([^ ]+) ([^ \n]+).*" "\\1=\\2" line "${line}")
    if(line MATCHES "=(REQUIRED|.*:)$")
      continue()  # CLI11's notes on a flag, no value
    endif()
    string(REGEX REPLACE "^-([A-Za-z0-9])," "-\\1|" line "${line}")
    list(APPEND valued "${line}")
  endforeach()
  set(${out} ${valued} PARENT_SCOPE)
endfunction()

# The completion of one option's value: the choices its help lists, file
# names for paths, zone names for zones, and nothing for other values
# (numbers, times, texts), where file names would only mislead.
function(value_completion type out)
  if(type MATCHES ":\\{([^}]*)\\}$")
    string(REPLACE "," " " choices "${CMAKE_MATCH_1}")
    set(${out} "_zelklog_offer \"${choices}\"" PARENT_SCOPE)
  elseif(type MATCHES "^(PATH|FILE|F|DIR)(:|$)")
    set(${out} "_zelklog_files" PARENT_SCOPE)
  elseif(type MATCHES "^ZONE(:|$)")
    set(${out} "_zelklog_offer \"UTC \$(_zelklog_zones)\"" PARENT_SCOPE)
  else()
    set(${out} "COMPREPLY=()" PARENT_SCOPE)
  endif()
endfunction()

# The bash completion: commands first, then the options of the command
# given; after an option that takes a value, that value's completion; file
# names elsewhere.
options_of("${top}" top_options)
string(REPLACE ";" " " top_words "${top_options};${commands}")
set(cases "        \"\") words=\"${top_words}\" ;;\n")
set(values "")
foreach(command IN LISTS commands)
  help_of(help ${command})
  options_of("${help}" options)
  string(REPLACE ";" " " words "${options}")
  string(APPEND cases "        ${command}) words=\"${words}\" ;;\n")
  valued_options_of("${help}" valued)
  foreach(option IN LISTS valued)
    string(REGEX REPLACE "=.*" "" names "${option}")
    string(REGEX REPLACE "^[^=]*=" "" type "${option}")
    string(REPLACE "|" ";" names "${names}")
    set(patterns)
    foreach(name IN LISTS names)
      list(APPEND patterns "\"${command} ${name}\"")
    endforeach()
    string(REPLACE ";" "|" patterns "${patterns}")
    value_completion("${type}" action)
    string(APPEND values "        ${patterns}) ${action}; return ;;\n")
  endforeach()
endforeach()
file(WRITE ${OUT_DIR}/zelklog.bash "# bash completion for zelklog (written from its --help when it was built)
_zelklog_offer()
{
    compopt +o filenames 2>/dev/null
    COMPREPLY=(\$(compgen -W \"\$1\" -- \"\$cur\"))
}
_zelklog_files()
{
    COMPREPLY=(\$(compgen -f -- \"\$cur\"))
}
# The zone names of the system's database.
_zelklog_zones()
{
    local folder=\${TZDIR:-/usr/share/zoneinfo}
    [[ -d \$folder ]] || return
    (cd \"\$folder\" && find . -type f -name '[A-Z]*' ! -path './posix/*' ! -path './right/*' | sed 's|^\\./||')
}
_zelklog()
{
    local cur=\${COMP_WORDS[COMP_CWORD]} prev= command= words= i
    ((COMP_CWORD > 0)) && prev=\${COMP_WORDS[COMP_CWORD - 1]}
    # --kind=e: bash splits the word at the = sign.
    if [[ \$cur == = ]]; then
        cur=
    elif [[ \$prev == = ]] && ((COMP_CWORD > 1)); then
        prev=\${COMP_WORDS[COMP_CWORD - 2]}
    fi
    for ((i = 1; i < COMP_CWORD; i++)); do
        case \${COMP_WORDS[i]} in
            -*) ;;
            *) command=\${COMP_WORDS[i]}; break ;;
        esac
    done
    case \"\$command \$prev\" in
${values}    esac
    case \$command in
${cases}        *) words= ;;
    esac
    if [[ -z \$command || \$cur == -* ]]; then
        COMPREPLY=(\$(compgen -W \"\$words\" -- \"\$cur\"))
    else
        _zelklog_files
    fi
}
complete -o filenames -F _zelklog zelklog
")
