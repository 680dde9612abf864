import { describe, expect, it } from 'vitest';
import { formFor, mergeEdit, readWorkspaces, updateMessage } from './workspaces';

describe('workspace edit', () => {
  it('starts the form at ativo and media when the record has neither', () => {
    const [shown] = readWorkspaces([{ id: 'w1', nome: 'App', cwd: '/p' }]);
    expect(formFor(shown.view)).toEqual({ status: 'ativo', parceiro: '', proximo_passo: '', prioridade: 'media' });
  });

  it('leaves an empty partner and next step out of the update, and empties them locally', () => {
    const record = { id: 'w1', nome: 'App', cwd: '/p', parceiro: 'Ana', proximo_passo: 'ship', cor: '#f00' };
    const other = { id: 'w2', nome: 'Other', cwd: '/q' };
    const form = { status: 'pausado', parceiro: '', proximo_passo: '', prioridade: 'alta' };
    expect(updateMessage('w1', form)).toEqual({ type: 'workspaces_update', workspaceId: 'w1', status: 'pausado', prioridade: 'alta' });
    const merged = mergeEdit([record, other], record, form);
    expect(merged[0]).toEqual({ ...record, status: 'pausado', parceiro: '', proximo_passo: '', prioridade: 'alta' });
    expect(merged[1]).toBe(other);
    expect(updateMessage('w1', { ...form, parceiro: 'Bia' })).toMatchObject({ parceiro: 'Bia' });
  });

  it('reads broken lists without failing', () => {
    expect(readWorkspaces(undefined)).toEqual([]);
    const [shown] = readWorkspaces([7, { id: 3, nome: ['x'], status: '', cor: 12 }]);
    expect(shown.view).toMatchObject({ id: '3', nome: '', status: undefined, cor: '12' });
  });
});
