# Generates plugininfo.h and plugininfo.cpp from the plug-in's metadata document:
# one exported id constant per id of the document, and the sorted list of its
# translatable display texts.
#
#   cmake -DMETADATA=<json> -DOUTPUT_DIR=<dir> -P generateplugininfo.cmake

cmake_minimum_required(VERSION 3.25)

file(READ "${METADATA}" json)

set(declarations "")
set(definitions "")
set(texts "")
set(idCount 0)

function(upper_first text result)
    string(SUBSTRING "${text}" 0 1 first)
    string(SUBSTRING "${text}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    set(${result} "${first}${rest}" PARENT_SCOPE)
endfunction()

macro(add_id type name id)
    string(APPEND declarations "extern const ${type} ${name};\n")
    string(APPEND definitions "const ${type} ${name}(\"${id}\");\n")
    math(EXPR idCount "${idCount} + 1")
endmacro()

macro(add_text text)
    list(APPEND texts "${text}")
endmacro()

# The indices of the JSON array at the given path; none when the key is absent.
function(json_indices result)
    string(JSON length ERROR_VARIABLE missing LENGTH "${json}" ${ARGN})
    set(indices "")
    if(NOT missing AND length GREATER 0)
        math(EXPR last "${length} - 1")
        foreach(index RANGE ${last})
            list(APPEND indices ${index})
        endforeach()
    endif()
    set(${result} "${indices}" PARENT_SCOPE)
endfunction()

# Reads the name, id and display name of the declaration at the given path into
# declName, declId and declDisplayName, and the name with a capital first letter into declNameUpper.
macro(read_declaration)
    string(JSON declName GET "${json}" ${ARGN} name)
    string(JSON declId GET "${json}" ${ARGN} id)
    string(JSON declDisplayName GET "${json}" ${ARGN} displayName)
    upper_first("${declName}" declNameUpper)
endmacro()

# Adds the ids of a list of param types (thing params, settings, action params).
macro(add_param_types prefix)
    json_indices(params ${ARGN})
    foreach(p IN LISTS params)
        read_declaration(${ARGN} ${p})
        add_id(ParamTypeId "${prefix}${declNameUpper}ParamTypeId" "${declId}")
        add_text("${declDisplayName}")
    endforeach()
endmacro()

read_declaration()
add_id(PluginId pluginId "${declId}")
add_text("${declDisplayName}")

set(vendor vendors 0)
read_declaration(${vendor})
add_id(VendorId "${declName}VendorId" "${declId}")
add_text("${declDisplayName}")

json_indices(classes ${vendor} thingClasses)
foreach(c IN LISTS classes)
    set(thingClass ${vendor} thingClasses ${c})
    read_declaration(${thingClass})
    set(className "${declName}")
    add_id(ThingClassId "${className}ThingClassId" "${declId}")
    add_text("${declDisplayName}")

    add_param_types("${className}Thing" ${thingClass} paramTypes)
    add_param_types("${className}Settings" ${thingClass} settingsTypes)

    # States first, then the actions of the writable ones, in state order.
    set(stateActions "")
    json_indices(states ${thingClass} stateTypes)
    foreach(s IN LISTS states)
        set(state ${thingClass} stateTypes ${s})
        read_declaration(${state})
        add_id(StateTypeId "${className}${declNameUpper}StateTypeId" "${declId}")
        add_text("${declDisplayName}")
        json_indices(possibleValues ${state} possibleValues)
        foreach(v IN LISTS possibleValues)
            string(JSON possibleValue GET "${json}" ${state} possibleValues ${v})
            add_text("${possibleValue}")
        endforeach()
        # Only the JSON boolean true makes a state writable; the text "true" does not.
        string(JSON writableType ERROR_VARIABLE notWritable TYPE "${json}" ${state} writable)
        if(NOT notWritable AND writableType STREQUAL "BOOLEAN")
            string(JSON writable GET "${json}" ${state} writable)
            if(writable)
                string(JSON actionDisplayName GET "${json}" ${state} displayNameAction)
                add_text("${actionDisplayName}")
                add_text("${declDisplayName}")
                list(APPEND stateActions "${declName}|${declId}")
            endif()
        endif()
    endforeach()
    foreach(stateAction IN LISTS stateActions)
        string(REPLACE "|" ";" stateAction "${stateAction}")
        list(GET stateAction 0 stateName)
        list(GET stateAction 1 stateId)
        upper_first("${stateName}" stateNameUpper)
        add_id(ActionTypeId "${className}${stateNameUpper}ActionTypeId" "${stateId}")
        add_id(ParamTypeId "${className}${stateNameUpper}Action${stateNameUpper}ParamTypeId"
               "${stateId}")
    endforeach()

    json_indices(actions ${thingClass} actionTypes)
    foreach(a IN LISTS actions)
        set(action ${thingClass} actionTypes ${a})
        read_declaration(${action})
        add_id(ActionTypeId "${className}${declNameUpper}ActionTypeId" "${declId}")
        add_text("${declDisplayName}")
        add_param_types("${className}${declNameUpper}Action" ${action} paramTypes)
    endforeach()
endforeach()

list(SORT texts COMPARE STRING)
list(LENGTH texts textCount)
set(textLines "")
foreach(text IN LISTS texts)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(APPEND textLines "    QT_TRANSLATE_NOOP(\"IntegrationPluginFakeGrid\", \"${text}\"),\n")
endforeach()

set(header "// Generated from the plug-in metadata; do not edit.
#ifndef PLUGININFO_H
#define PLUGININFO_H

#include <tevra/typeduuid.h>

${declarations}
constexpr int fakeGridIdCount = ${idCount};
constexpr int fakeGridDisplayTextCount = ${textCount};
// The display texts of the metadata, for translation tools.
extern const char *const fakeGridDisplayTexts[fakeGridDisplayTextCount];

#endif // PLUGININFO_H
")

set(source "// Generated from the plug-in metadata; do not edit.
#include \"plugininfo.h\"

#include <QCoreApplication>

${definitions}
const char *const fakeGridDisplayTexts[fakeGridDisplayTextCount] = {
${textLines}};
")

# Rewritten only on change, so that an unchanged document rebuilds nothing.
file(CONFIGURE OUTPUT "${OUTPUT_DIR}/plugininfo.h" CONTENT "${header}" @ONLY)
file(CONFIGURE OUTPUT "${OUTPUT_DIR}/plugininfo.cpp" CONTENT "${source}" @ONLY)
