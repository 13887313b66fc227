/*
 * An installer written in C99 that uses the installed KELVO package: it composes the full name
 * of the sample package, installs the package with its framework when their URIs are given,
 * and asks whether the package is installed for the current user.
 *
 * usage: kelvo-consumer [<package-uri> <framework-uri>]     (ASCII text)
 * Exit status: 0 when every call succeeded (and an installed package is found), else 1;
 * 2 for a wrong command line.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kelvo.h>

/* The library's texts are UTF-16; this example only needs ASCII ones. Null when the text is
 * not ASCII or memory runs out. The caller frees the result. */
static kelvoChar* Widen(const char* text) {
    const size_t length = strlen(text);
    kelvoChar* wide = malloc((length + 1) * sizeof *wide);
    size_t i;
    if (wide == NULL) return NULL;
    for (i = 0; i <= length; ++i) {
        if ((unsigned char)text[i] > 0x7F) {
            free(wide);
            return NULL;
        }
        wide[i] = (kelvoChar)text[i];
    }
    return wide;
}

static void PrintText(const kelvoChar* text) {
    for (; *text != 0; ++text) putchar(*text < 0x80 ? (int)*text : '?');
}

/* Prints a call's outcome and releases its error text, as every caller must. */
static int Report(const char* call, kelvoResult status, uint32_t errorCode, kelvoChar* errorText) {
    printf("%s: status %u, error code 0x%08lX", call, (unsigned)status, (unsigned long)errorCode);
    if (errorText != NULL) {
        printf(", error text \"");
        PrintText(errorText);
        printf("\"");
        free(errorText);
    }
    printf("\n");
    return status == KELVO_SUCCESS;
}

/* The length protocol: ask for the size first, then compose into a buffer of that size. */
static kelvoChar* ComposeFullName(const kelvoChar* name, const kelvoChar* version,
                                  const kelvoChar* architecture, const kelvoChar* publisher) {
    uint32_t length = 0;
    kelvoChar* fullName;
    kelvoResult status =
        kelvoGetPackageFullName(name, version, architecture, publisher, NULL, NULL, &length);
    if (status != KELVO_BUFFER_TOO_SMALL) {
        printf("kelvoGetPackageFullName: status %u\n", (unsigned)status);
        return NULL;
    }
    fullName = malloc(length * sizeof *fullName);
    if (fullName == NULL) return NULL;
    status =
        kelvoGetPackageFullName(name, version, architecture, publisher, NULL, fullName, &length);
    if (status != KELVO_SUCCESS) {
        printf("kelvoGetPackageFullName: status %u\n", (unsigned)status);
        free(fullName);
        return NULL;
    }
    return fullName;
}

static int Run(int argc, char** argv) {
    kelvoChar* name = Widen("Contoso.Notes");
    kelvoChar* version = Widen("1.4.0.0");
    kelvoChar* architecture = Widen("x64");
    kelvoChar* publisher = Widen("CN=Contoso Software, O=Contoso Ltd., C=US");
    kelvoChar* packageUri = argc == 3 ? Widen(argv[1]) : NULL;
    kelvoChar* frameworkUri = argc == 3 ? Widen(argv[2]) : NULL;
    kelvoChar* fullName = NULL;
    int ok = 0;

    if (name == NULL || version == NULL || architecture == NULL || publisher == NULL ||
        (argc == 3 && (packageUri == NULL || frameworkUri == NULL))) {
        fprintf(stderr, "%s: the texts must be ASCII\n", argv[0]);
        goto done;
    }

    fullName = ComposeFullName(name, version, architecture, publisher);
    if (fullName == NULL) goto done;
    printf("The sample's full name: ");
    PrintText(fullName);
    printf("\n");
    ok = 1;

    if (packageUri != NULL) {
        const kelvoChar* dependencies[2];
        uint32_t errorCode = 0;
        kelvoChar* errorText = NULL;
        dependencies[0] = frameworkUri;
        dependencies[1] = NULL;
        ok = Report("kelvoInstallPackage",
                    kelvoInstallPackage(packageUri, dependencies, 0, &errorCode, &errorText),
                    errorCode, errorText);
    }

    if (ok) {
        uint8_t installed = 0;
        uint32_t errorCode = 0;
        kelvoChar* errorText = NULL;
        ok = Report(
            "kelvoIsPackageInstalledForCurrentUser",
            kelvoIsPackageInstalledForCurrentUser(fullName, &installed, &errorCode, &errorText),
            errorCode, errorText);
        if (ok) printf("Installed for the current user: %s\n", installed ? "yes" : "no");
        if (packageUri != NULL && !installed) ok = 0;
    }

done:
    free(fullName);
    free(frameworkUri);
    free(packageUri);
    free(publisher);
    free(architecture);
    free(version);
    free(name);
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc != 1 && argc != 3) {
        fprintf(stderr, "usage: %s [<package-uri> <framework-uri>]\n", argv[0]);
        return 2;
    }
    return Run(argc, argv);
}
